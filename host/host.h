/* The whole host interface as the plug-in uses it. */
#ifndef ONDLE_HOST_HOST_H
#define ONDLE_HOST_HOST_H

#include "handler.h"
#include "io.h"
#include "meshinfo.h"
#include "micropol.h"
#include "module.h"
#include "services.h"
#include "shader_access.h"
#include "texture_context.h"
#include "types.h"
#include "xpanel.h"

#endif
