import QtQuick
import Mingtu

// One summary card of the report: the icon in its accent colour, the value in large bold type
// with its unit on the same baseline, and the title below.
MtPanel {
    id: root

    property string title
    property int value: 0
    property string unit
    property string glyph
    property color accent: AppTheme.palette.primary

    padding: 16
    radius: 20
    Accessible.role: Accessible.StaticText
    Accessible.name: title + " " + value + " " + unit

    Column {
        width: parent.width
        spacing: 6

        Rectangle {
            width: 32
            height: 32
            radius: 10
            color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.14)
            MtGlyph {
                anchors.centerIn: parent
                width: 20
                height: 20
                name: root.glyph
                filled: true
                color: root.accent
            }
        }
        Row {
            spacing: 4
            Text {
                id: valueText
                objectName: root.objectName + "-value"
                text: root.value
                color: AppTheme.palette.ink
                font.family: AppTheme.fontFamily
                font.pixelSize: 26
                font.weight: Font.Black
            }
            Text {
                objectName: root.objectName + "-unit"
                anchors.baseline: valueText.baseline
                text: root.unit
                color: AppTheme.palette.secondaryText
                font.family: AppTheme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
        Text {
            text: root.title
            color: AppTheme.palette.secondaryText
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
        }
    }
}
