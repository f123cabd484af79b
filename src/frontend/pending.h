#pragma once
// Entry points of front-end parts that are not built yet, with interim bodies in pending.cpp.
// Whoever builds a part deletes its entries here and in pending.cpp and defines the same
// functions in its own files.

struct Frontend;
