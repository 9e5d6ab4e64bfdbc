#include "http/create_scope.h"

namespace tolvara {
namespace {

// Per thread: the core sends a create's requests on the thread that runs the create.
thread_local CreateScope* innermost = nullptr;

bool writes(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

}  // namespace

CreateScope::CreateScope(bool unrepeatable) : opened_(unrepeatable) {
  if (!opened_) return;
  outer_ = innermost;
  innermost = this;
}

CreateScope::~CreateScope() {
  if (opened_) innermost = outer_;
}

bool CreateScope::active() {
  return innermost != nullptr;
}

void CreateScope::note(std::string_view method, CreateWrite outcome) {
  if (!writes(method)) return;
  for (CreateScope* scope = innermost; scope != nullptr; scope = scope->outer_) {
    scope->lastWrite_ = outcome;
  }
}

void CreateScope::noteAnswer(std::string_view method, int status) {
  if (status >= 500) {
    note(method, CreateWrite::unknown);
  } else if (status >= 400) {
    note(method, CreateWrite::refused);
  } else {
    note(method, CreateWrite::accepted);
  }
}

void CreateScope::noteRefusedInAnswer() {
  note("POST", CreateWrite::refused);
}

void CreateScope::noteLost(std::string_view method, bool reachedServer) {
  // A write that never arrived changes nothing the server holds.
  if (reachedServer) note(method, CreateWrite::unknown);
}

}  // namespace tolvara
