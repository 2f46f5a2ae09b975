#pragma once

#include <string>

// Decides which message texts may not be copied into a log line: texts that carry a
// password, secret or token as a JSON key, and every message of the types that carry
// account credentials.
namespace MessageMasking {

// True when text holds a quoted key followed by ':' whose name is one of the password keys
// or contains "pass", "secret" or "token" (ASCII case-insensitive), also inside string values
// that are themselves JSON text, to any depth.
bool holdsSecret(const std::string &text);

// True for message types whose request and answer are always masked.
bool isSecretMessage(int type);

} // namespace MessageMasking
