import QtQuick
import Mingtu

// The head of the practice and write steps: the character in a 64 × 64 box, a title and a line.
Row {
    id: root

    property string character
    property string title
    property string subtitle

    spacing: 14

    Rectangle {
        objectName: "learn-step-character"
        width: 64
        height: 64
        radius: 16
        color: AppTheme.palette.softPeach
        border.width: 1
        border.color: AppTheme.palette.outline
        Accessible.role: Accessible.StaticText
        Accessible.name: root.character
        MtText {
            anchors.centerIn: parent
            text: root.character
            font.pixelSize: 38
            font.weight: Font.Black
            color: AppTheme.palette.deepAccent
            Accessible.ignored: true
        }
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - 64 - root.spacing
        spacing: 4
        MtText {
            text: root.title
            textStyle: AppTheme.text.titleLarge
            Accessible.role: Accessible.Heading
        }
        MtText {
            width: parent.width
            text: root.subtitle
            textStyle: AppTheme.text.bodyMedium
            color: AppTheme.palette.secondaryText
        }
    }
}
