#include "http/create_scope.h"

namespace tolvara {
namespace {

// Per thread: the core sends a create's requests on the thread that runs the create.
thread_local int openScopes = 0;

}  // namespace

CreateScope::CreateScope(bool unrepeatable) : opened_(unrepeatable) {
  if (opened_) ++openScopes;
}

CreateScope::~CreateScope() {
  if (opened_) --openScopes;
}

bool CreateScope::active() {
  return openScopes > 0;
}

}  // namespace tolvara
