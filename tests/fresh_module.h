// A load of the module that no other test has touched: the built module
// copied to a file of its own, so the loader maps it anew and its remembered
// service entries all start out null. Each missing-service subset and each
// concurrency round needs one, since a service found once stays in use for
// the life of a load.
#pragma once

#include <memory>
#include <string>

#include "standin_host/standin_host.h"

namespace plimox_test {

class FreshModule {
 public:
  // Empty `error` on success.
  explicit FreshModule(std::string* error);
  ~FreshModule();
  FreshModule(const FreshModule&) = delete;
  FreshModule& operator=(const FreshModule&) = delete;

  const standin::Module* get() const { return module_.get(); }

 private:
  std::string path_;
  std::unique_ptr<standin::Module> module_;
};

}  // namespace plimox_test
