#include "media_hosts/hosted_media.h"
