import QtQuick

// A translucent circle decorating a corner of the hub's banner and cards.
Rectangle {
    property real size: 80
    width: size
    height: size
    radius: size / 2
    color: Qt.rgba(1, 1, 1, 0.22)
    Accessible.ignored: true
}
