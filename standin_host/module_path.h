// Where the built module lies: beside the running program.
#pragma once

#include <string>

namespace standin {

// The module file in the running program's own folder.
std::string DefaultModulePath();

}  // namespace standin
