#pragma once

#include <cstddef>

// What this process holds at the moment. Wine has no counters for these, so each is a walk and takes a while.

namespace halvane::test {

int CountGdiObjects();

/// Files, sockets, threads, events and the like.
int CountKernelHandles();

/// In blocks that have not been given back to a heap.
std::size_t HeapBytes();

/// Of every kind, mapped files too.
std::size_t CommittedBytes();

/// Committed or only reserved: the address space in use.
std::size_t ReservedBytes();

}  // namespace halvane::test
