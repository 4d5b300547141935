/*
 * Routes audio requests to the installed override, or to the stroke access without one.
 */
#include "Model/AudioAccess.h"

#include "Model/Stroke/StrokeAudioAccess.h"

namespace
{
IAudioAccess* g_access = nullptr;
} // namespace

IAudioAccess& GetAudioAccess()
{
    return g_access ? *g_access : GetStrokeAudioAccess();
}

void SetAudioAccess(IAudioAccess* access)
{
    g_access = access;
}
