#pragma once

// The comparison handed to std::sort by the recipient table models: whether the first row
// sorts before the second (the row's own operator<, which knows its sort column and order).
template<class T> bool ItemComp(const T *left, const T *right)
{
    return *left < *right;
}
