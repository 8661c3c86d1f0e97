import QtQuick
import Mingtu

// A full-width band with a short notice (the page shows what the device kept, say).
Rectangle {
    id: root
    property alias text: label.text

    height: visible ? label.implicitHeight + 16 : 0
    radius: 12
    color: AppTheme.palette.softPeach
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    MtText {
        id: label
        anchors.centerIn: parent
        width: parent.width - 24
        textStyle: AppTheme.text.bodyMedium
        color: AppTheme.palette.deepAccent
    }
}
