// registry: the process-wide table from term names to term functions.
// Built-in terms are added at library load; other packages add their own
// through the C-callable dyadix_register_term_C.
#ifndef DYADIX_REGISTRY_H
#define DYADIX_REGISTRY_H

#include <RcppArmadillo.h>
#include <R_ext/Rdynload.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "dyadix/term_function.h"

namespace dyadix {

class Registry {
public:
  static Registry& instance();
  bool has(const std::string& name) const;
  // Throws std::out_of_range "No registered term named '<name>'".
  term_function get(const std::string& name) const;
  std::vector<std::string> names() const;
  // Inserts name -> fn; a name already present is kept and false returned.
  bool add(const std::string& name, term_function fn);

  mutable std::mutex lock;
  std::unordered_map<std::string, term_function> table;
};

}  // namespace dyadix

extern "C" {
void dyadix_register_term_C(const char* name, term_function fn);
void dyadix_init_callable(DllInfo* dll);
}

#endif
