// Sink: keeps the compiler from dropping work whose result nothing reads,
// without a store or a call in the loop being timed.
#pragma once

namespace bench {

template <typename T>
inline void Sink(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

}  // namespace bench
