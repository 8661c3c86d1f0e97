import QtQuick
import Mingtu

// A gold star and the score on a pill.
Rectangle {
    id: root

    property int score: 0
    property string label: String(score)

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 36
    radius: 18
    color: "#FFF1C7"
    Accessible.role: Accessible.StaticText
    Accessible.name: "得分 " + root.label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        MtGlyph {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            name: "star"
            filled: true
            color: "#F2A900"
        }
        MtText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font.weight: Font.Bold
            font.pixelSize: 17
            color: AppTheme.palette.ink
            Accessible.ignored: true
        }
    }
}
