// Splitting of deferred data into "|"-separated fields, in place.
#pragma once

#include <cstddef>

namespace kel {

// Splits text in place into count fields: each "|" that ends a field is
// replaced by NUL. Text behind the "|" that ends the last field is left
// alone. Returns false when fewer than count fields were found.
bool ParseParameters(char16_t* text, size_t count, char16_t** fields);

}  // namespace kel
