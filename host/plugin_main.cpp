// The module's one export. The host calls it after loading the module; every
// run hands over the resolver, tells the version and registers all methods.
#include "host/host_services.h"
#include "host/method_table.h"
#include "host/plugin_abi.h"

#if defined(_WIN32)
#define PLIMOX_EXPORT __declspec(dllexport)
#else
#define PLIMOX_EXPORT __attribute__((visibility("default")))
#endif

namespace {
constexpr std::int32_t kPluginInterfaceVersion = 5;
}  // namespace

extern "C" PLIMOX_EXPORT void REALPluginMain(HostResolver resolver) {
  plimox::SetResolver(resolver);
  plimox::RegisterVersion(resolver, kPluginInterfaceVersion);
  plimox::RegisterPluginMethods();
}
