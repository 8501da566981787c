// The fast mode's strings: nothing but the work itself, for benchmarks. A
// fast string frees itself with its last reference, so its services need no
// host and record nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/plugin_abi.h"
#include "standin_host/service_list.h"

namespace standin {

// One block: the record, then a lead byte, the text and a zero.
HostString NewFastString(std::string_view bytes, std::uint32_t tag);
// Drops one reference; the last one frees the block. Null is ignored.
void DropFastString(HostString str);
// The fast form of a string service, or null for a service that has none
// (registration is the same in every mode).
void* FastEntry(Service service);

}  // namespace standin
