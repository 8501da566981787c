// A decoy module: shaped like the real one (REALPluginMain, a table of
// thirteen MethodDefinition records in plimox::kMethodTable) but wrong in the
// one way its DECOY_* definition names, so a test can show that the binary
// check sees that fault. The export-table faults come from the .def file or
// the link options the build gives each decoy.
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#if defined(DECOY_NO_DLLEXPORT)
#define DECOY_EXPORT  // the .def file alone says what is exported
#else
#define DECOY_EXPORT __declspec(dllexport)
#endif
#else
#define DECOY_EXPORT __attribute__((visibility("default")))
#endif

struct MethodDefinition {
  const void* function;
  const void* setter;
  const char* declaration;
#if defined(DECOY_FOUR_WORD_RECORD)
  const void* extra;  // a word the host does not expect
#endif
};

namespace plimox {
namespace {

std::int32_t Decoy() { return 0; }

#if defined(DECOY_INITIALIZER)
// The entry read from a volatile word, which no compiler may fold into a
// constant (clang folds a helper call): the table is filled in at load.
const void* const volatile gEntry = reinterpret_cast<const void*>(&Decoy);
#define DECOY_ENTRY gEntry
#else
#define DECOY_ENTRY reinterpret_cast<const void*>(&Decoy)
#endif

}  // namespace

extern const MethodDefinition kMethodTable[];
const MethodDefinition kMethodTable[13] = {{DECOY_ENTRY, nullptr, "Decoy() As Integer"}};

}  // namespace plimox

#if defined(DECOY_SECOND_EXPORT)
extern "C" DECOY_EXPORT std::int32_t Plimox_Trim() { return 0; }
#endif

#if defined(DECOY_CXX_NAME)
#define DECOY_LINKAGE  // a C++ name: mangled in the symbol table
#else
#define DECOY_LINKAGE extern "C"
#endif

DECOY_LINKAGE DECOY_EXPORT void REALPluginMain(void* (*resolver)(const char*)) {
  using Register = void (*)(const MethodDefinition*);
  auto* registerMethod = reinterpret_cast<Register>(resolver("PluginRegisterMethod"));
  registerMethod(&plimox::kMethodTable[0]);
#if defined(DECOY_SYSTEM_IMPORT) && defined(_WIN32)
  MessageBeep(MB_OK);  // from USER32.dll, which the module has no use for
#endif
}
