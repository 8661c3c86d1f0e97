// What other resources need to know of the picture books (the endpoints themselves register in books_api.cpp).
#pragma once

#include <cstdint>

namespace mingtu {

// How many different books a child has finished: the reading records of one book count once, however
// often it was read.
int booksReadCount(int64_t childId);

}  // namespace mingtu
