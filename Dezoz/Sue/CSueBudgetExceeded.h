#pragma once
#include <stdexcept>

// Thrown when a decode has made all the elements its budget allows (see
// CSueDataManager::CountElements). The decode's entry point catches it, so the readers of type
// definitions, which catch std::exception for a bad text, must let it through.
class CSueBudgetExceeded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
