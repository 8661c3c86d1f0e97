import QtQuick
import Mingtu

// A coloured band with a short message (the map's notices and errors).
Rectangle {
    id: root

    property string text
    property color tone: AppTheme.palette.primary

    implicitHeight: label.implicitHeight + 20
    radius: 14
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
    border.width: 1
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.35)

    MtText {
        id: label
        objectName: root.objectName + "-text"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 12
        text: root.text
        color: root.tone
        textStyle: AppTheme.text.bodyMedium
    }
}
