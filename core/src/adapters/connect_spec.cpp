#include "adapters/connect_spec.h"
