#include "platform/json_templates.h"

// The one place where the JSON document type's functions are generated (see the header).
ZD_JSON_TEMPLATES()
