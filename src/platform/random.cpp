#include "platform/random.h"

#include <QRandomGenerator>

namespace corvane {

quint32 secureRandomBelow(quint32 bound)
{
    // QRandomGenerator::system() reads the operating system's secure source
    // (getrandom / /dev/urandom); bounded() rejects samples to stay uniform.
    return QRandomGenerator::system()->bounded(bound);
}

} // namespace corvane
