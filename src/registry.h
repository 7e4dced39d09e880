// registry: the process-wide table from term names to term functions and
// their declared behaviour. Built-in terms are added at library load; other
// packages add their own through the C-callables dyadix_register_term_C (name
// and function; behaviour read from the name) and
// dyadix_register_term_declared_C (with a declaration).
#ifndef DYADIX_REGISTRY_H
#define DYADIX_REGISTRY_H

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "dyadix/arma.h"
#include "dyadix/term_function.h"
#include "term_declaration.h"

// A built-in term function: as term_function, with the transformation as
// the enum instead of its name.
typedef arma::Col<unsigned int> (*Term_fn)(Data_DEM& data, arma::Mat<double>& param, unsigned int& sender,
                                           unsigned int& receiver, unsigned int& time_index, unsigned int column,
                                           Transformation transformation, unsigned int kind);

// One term's function: built in, or from another package, which is handed
// the transformation's name (the signature of the installed header).
struct Term_call {
  Term_fn builtin = nullptr;
  term_function extension = nullptr;

  Term_call() = default;
  Term_call(Term_fn fn) : builtin(fn) {}
  Term_call(term_function fn) : extension(fn) {}

  arma::Col<unsigned int> operator()(Data_DEM& data, arma::Mat<double>& param, unsigned int& sender,
                                     unsigned int& receiver, unsigned int& time_index, unsigned int column,
                                     Transformation transformation, unsigned int kind) const;
};

inline bool operator==(const Term_call& a, const Term_call& b) {
  return a.builtin == b.builtin && a.extension == b.extension;
}

struct Term_entry {
  Term_call function;
  Term_declaration declaration;
};

namespace dyadix {

class Registry {
public:
  static Registry& instance();
  bool has(const std::string& name) const;
  // Throws std::out_of_range "No registered term named '<name>'".
  Term_entry get(const std::string& name) const;
  std::vector<std::string> names() const;
  // Inserts name -> entry; a name already present is kept and false returned.
  bool add(const std::string& name, const Term_entry& entry);
  bool add(const std::string& name, Term_fn fn, const Term_declaration& declaration);
  // A function of another package with the behaviour its name suggests.
  bool add(const std::string& name, term_function fn);

  mutable std::mutex lock;
  std::unordered_map<std::string, Term_entry> table;
};

}  // namespace dyadix

extern "C" {
void dyadix_register_term_C(const char* name, term_function fn);
void dyadix_register_term_declared_C(const char* name, term_function fn, const dyadix_term_declaration* declaration);
}

#endif
