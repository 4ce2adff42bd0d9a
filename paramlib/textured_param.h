// A wrapper around one host variant parameter: a value the user can type,
// animate with envelopes and replace by a texture. It gives the parameter its
// channel, registers an event function, offers the extra gradient inputs to
// its textures and forwards render-time events to its texture.
#ifndef ONDLE_PARAMLIB_TEXTURED_PARAM_H
#define ONDLE_PARAMLIB_TEXTURED_PARAM_H

#include "host/services.h"

namespace ondle {

class TexturedParam {
public:
    TexturedParam(const char *name, int paramType, int textureType, LWChanGroupID channelGroup,
                  const char *pluginName, LWSurfaceID surface);
    virtual ~TexturedParam(); // destroys vparam
    TexturedParam(const TexturedParam &) = delete;
    TexturedParam &operator=(const TexturedParam &) = delete;

    void forwardNewTime(double time, int frame);
    void forwardCleanup();

    // The event function registered with the host; userData is the TexturedParam.
    static int paramEvent(LWVParmID vparam, void *userData, int event, void *eventData) noexcept;

    int paramType;
    int textureType; // -1: no gradient inputs offered
    LWChanGroupID channelGroup;
    LWSurfaceID surface;
    LWVParmID vparam;
};

// A new channel group named `name` under the surface's own group, or at the
// top level when surface is null.
LWChanGroupID createPluginChannelGroup(const char *name, LWSurfaceID surface);

// Six doubles (x min, x max, y min, y max, z min, z max) around every polygon
// of the surface in the scene; false with the unit box when it has none.
bool surfaceBoundingBox(LWSurfaceID surface, double box[6]);

bool objectHasSurface(const char *objectName, LWSurfaceID surface);

} // namespace ondle

#endif
