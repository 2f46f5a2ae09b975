/*
 * Keeps one progress text and its weight exactly as given.
 */
#include "CommMessage.h"

CommMessage::CommMessage(const std::string &text, double weight)
    : m_text(text)
    , m_weight(weight)
{ }
