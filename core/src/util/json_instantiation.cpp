// The one place the JSON type's code is compiled (see util/json.h).
#include "util/json.h"

TOLVARA_JSON_INSTANCES()
