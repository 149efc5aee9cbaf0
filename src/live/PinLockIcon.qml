import QtQuick
import Orvanta.Platform

// The symbol over a channel's PIN question. A file of its own so the PIN gate
// can instantiate it from its own context.
Icon {
    name: "lock.fill"
    size: 44
    color: Theme.red
}
