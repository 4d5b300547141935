#pragma once

#include "Model/AppConstants.h"

// Keyboard limits of the project model, from the shared constants (made on first use).
inline int LowestKey()
{
    CAppConstants::Create();
    return CAppConstants::Get()->GetLowestNote();
}

inline int HighestKey()
{
    CAppConstants::Create();
    return CAppConstants::Get()->GetHighestNote();
}

inline bool IsKeyInRange(int key)
{
    return key >= LowestKey() && key <= HighestKey();
}
