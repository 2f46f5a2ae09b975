#pragma once

#include <vector>

// The integer parameters of a numbered statement, bound in order to positions 1, 2, 3...
typedef std::vector<int> VParamList;
