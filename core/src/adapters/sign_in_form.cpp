#include "adapters/sign_in_form.h"
