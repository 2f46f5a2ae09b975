#pragma once

#include <string>
#include <vector>

// One progress text of the transfer dialog: the text shown unchanged (UTF-8) and its share of
// the script's duration.
class CommMessage
{
public:
    CommMessage(const std::string &text, double weight);

    const std::string &text() const { return m_text; }
    double weight() const { return m_weight; }

private:
    std::string m_text;
    double m_weight;
};

// One entry of a progress script: a headline and its steps (possibly none).
struct CommMessageEntry
{
    CommMessage headline;
    std::vector<CommMessage> steps;
};

using CommMessageScript = std::vector<CommMessageEntry>;
