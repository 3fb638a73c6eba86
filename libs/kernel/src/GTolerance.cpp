/*
 * Hands out one shared GTolerance for the whole process, constant-initialised and so ready before
 * dynamic initialisers run.
 */
#include "wql/GTolerance.h"

namespace wql {

GTolerance* GTolerance::GetInstance() {
    static constinit GTolerance instance;
    return &instance;
}

} // namespace wql
