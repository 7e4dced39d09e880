// registry: term name -> term function table, guarded by one mutex.
#include "registry.h"

#include <cstdio>
#include <stdexcept>

#include "extension_api.h"
#include "r_bridge.h"

namespace dyadix {

Registry& Registry::instance() {
  static Registry registry;
  return registry;
}

bool Registry::has(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock);
  return table.count(name) > 0;
}

term_function Registry::get(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock);
  auto it = table.find(name);
  if (it == table.end()) throw std::out_of_range("No registered term named '" + name + "'");
  return it->second;
}

std::vector<std::string> Registry::names() const {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<std::string> out;
  out.reserve(table.size());
  for (const auto& entry : table) out.push_back(entry.first);
  return out;
}

bool Registry::add(const std::string& name, term_function fn) {
  std::lock_guard<std::mutex> guard(lock);
  return table.emplace(name, fn).second;
}

}  // namespace dyadix

// Called from other packages' C code: no C++ exception may leave it. Failures
// are copied into a plain buffer and raised as an R error only after every C++
// object of the registration has been destroyed.
extern "C" void dyadix_register_term_C(const char* name, term_function fn) {
  char message[512] = "";
  if (fn == nullptr) {
    std::snprintf(message, sizeof message, "%s", "Invalid function pointer passed to dyadix_register_term_C");
  } else if (name == nullptr) {
    std::snprintf(message, sizeof message, "%s", "Invalid (null) term name passed to dyadix_register_term_C");
  } else {
    try {
      dyadix::Registry::instance().add(std::string(name), fn);
    } catch (const std::exception& e) {
      std::snprintf(message, sizeof message, "dyadix_register_term_C could not register '%.200s': %.250s", name,
                    e.what());
    } catch (...) {
      std::snprintf(message, sizeof message, "dyadix_register_term_C could not register '%.200s'", name);
    }
  }
  if (message[0] != '\0') bridge::raise_r_error(message);
}

extern "C" void dyadix_init_callable(DllInfo*) {
  register_extension_callables();
  R_RegisterCCallable("dyadix", "dyadix_register_term_C", reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(dyadix_register_term_C)));
}
