// Splitting of deferred data into "|"-separated fields, in place.
#pragma once

#include <cstddef>

namespace kel {

// Splits text in place into count fields: each "|" that ends a field, the
// last one's included, is replaced by NUL; text behind the last field is
// ignored. Returns false when fewer than count fields were found.
bool ParseParameters(char16_t* text, size_t count, char16_t** fields);

}  // namespace kel
