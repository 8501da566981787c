// Loads of the module that no other test has touched. The loader counts each
// path as a module of its own, so a copy of the built file under a unique
// temporary path starts with no stored resolver and no remembered service,
// whatever else this process has loaded or still holds open. A service found
// once stays in use for the life of a load, so every test whose result
// depends on a first look-up runs on such a copy.
#pragma once

#include <memory>
#include <string>

#include "standin_host/standin_host.h"

namespace plimox_test {

// The host every suite test runs under: tracing, and guard pages so a read
// one byte past any string's text faults at once, in every build.
standin::Host::Options SuiteHostOptions();

// The built module copied into a temporary folder of its own, removed on
// destruction. `error()` is empty when the copy was made.
class PrivateModuleCopy {
 public:
  PrivateModuleCopy();
  ~PrivateModuleCopy();
  PrivateModuleCopy(const PrivateModuleCopy&) = delete;
  PrivateModuleCopy& operator=(const PrivateModuleCopy&) = delete;
  PrivateModuleCopy(PrivateModuleCopy&&) = delete;
  PrivateModuleCopy& operator=(PrivateModuleCopy&&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  std::string folder_;
  std::string path_;
  std::string error_;
};

// A private copy, opened. Empty `error` on success.
class FreshModule {
 public:
  explicit FreshModule(std::string* error);
  ~FreshModule();
  FreshModule(const FreshModule&) = delete;
  FreshModule& operator=(const FreshModule&) = delete;
  FreshModule(FreshModule&&) = delete;
  FreshModule& operator=(FreshModule&&) = delete;

  [[nodiscard]] const standin::Module* get() const { return module_.get(); }

 private:
  PrivateModuleCopy copy_;
  std::unique_ptr<standin::Module> module_;
};

}  // namespace plimox_test
