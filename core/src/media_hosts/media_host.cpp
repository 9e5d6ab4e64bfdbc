#include "media_hosts/media_host.h"
