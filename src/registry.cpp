// registry: term name -> term entry table, guarded by one mutex; the
// registration entry points of other packages.
#include "registry.h"

#include <cstdio>
#include <stdexcept>

#include "r_bridge.h"

// Maps term names to callable entries for the whole process and sends each call to the function
// its entry holds. The add overloads build an entry and end in the one that locks and inserts, so
// the first registration of a name wins, while get returns a copy that outlives the lock. The C
// entry points take the same path but turn exceptions into R errors. A call needs one of the two
// pointers set; builtin is tried first, and an extension receives the transformation as a name.
arma::Col<unsigned int> Term_call::operator()(Data_DEM& data, arma::Mat<double>& param, unsigned int& sender,
                                              unsigned int& receiver, unsigned int& time_index, unsigned int column,
                                              Transformation transformation, unsigned int kind) const {
  if (builtin != nullptr) return builtin(data, param, sender, receiver, time_index, column, transformation, kind);
  return extension(data, param, sender, receiver, time_index, column, transformation_name(transformation), kind);
}

namespace dyadix {

// Built on the first call, so a registration during library load finds a finished table whatever
// the order in which source files are initialised.
Registry& Registry::instance() {
  static Registry registry;
  return registry;
}

bool Registry::has(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock);
  return table.count(name) > 0;
}

Term_entry Registry::get(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock);
  auto it = table.find(name);
  if (it == table.end()) throw std::out_of_range("No registered term named '" + name + "'");
  return it->second;
}

// The map is unordered, so a caller that needs a stable order must sort the result.
std::vector<std::string> Registry::names() const {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<std::string> out;
  out.reserve(table.size());
  for (const auto& entry : table) out.push_back(entry.first);
  return out;
}

bool Registry::add(const std::string& name, const Term_entry& entry) {
  std::lock_guard<std::mutex> guard(lock);
  return table.emplace(name, entry).second;
}

// Takes no lock itself: std::mutex is not recursive, so holding it while calling the other add
// would deadlock.
bool Registry::add(const std::string& name, Term_fn fn, const Term_declaration& declaration) {
  Term_entry entry;
  entry.function.builtin = fn;
  entry.declaration = declaration;
  return add(name, entry);
}

bool Registry::add(const std::string& name, term_function fn) {
  Term_entry entry;
  entry.function.extension = fn;
  entry.declaration = declaration_from_name(name);
  return add(name, entry);
}

}  // namespace dyadix

namespace {

// Registration from another package's C code: no C++ exception may leave it.
// Failures are copied into a plain buffer and raised as an R error only after
// every C++ object of the registration has been destroyed. A name already
// registered is silently kept.
void register_from_c(const char* entry_point, const char* name, term_function fn,
                     const dyadix_term_declaration* declaration, bool declared) {
  // Stays empty on success; any text in it triggers the R error at the end.
  char message[512] = "";
  if (fn == nullptr) {
    std::snprintf(message, sizeof message, "Invalid function pointer passed to %s", entry_point);
  } else if (name == nullptr) {
    std::snprintf(message, sizeof message, "Invalid (null) term name passed to %s", entry_point);
  } else if (declared && declaration == nullptr) {
    std::snprintf(message, sizeof message, "Invalid (null) declaration passed to %s for term '%.200s'", entry_point,
                  name);
  } else {
    try {
      Term_entry entry;
      entry.function.extension = fn;
      entry.declaration = declared ? declaration_from_c(*declaration) : declaration_from_name(name);
      dyadix::Registry::instance().add(std::string(name), entry);
    } catch (const std::exception& e) {
      // The precisions keep the text inside the buffer: 31 characters for the longer entry point,
      // 24 of fixed text, 200 of name and 250 of reason make 505, plus the terminator.
      std::snprintf(message, sizeof message, "%s could not register '%.200s': %.250s", entry_point, name, e.what());
    } catch (...) {
      std::snprintf(message, sizeof message, "%s could not register '%.200s'", entry_point, name);
    }
  }
  if (message[0] != '\0') bridge::raise_r_error(message);
}

}  // namespace

// With declared false the null declaration is accepted and the behaviour is read from the name.
extern "C" void dyadix_register_term_C(const char* name, term_function fn) {
  register_from_c("dyadix_register_term_C", name, fn, nullptr, false);
}

extern "C" void dyadix_register_term_declared_C(const char* name, term_function fn,
                                                const dyadix_term_declaration* declaration) {
  register_from_c("dyadix_register_term_declared_C", name, fn, declaration, true);
}
