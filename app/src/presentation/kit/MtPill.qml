import QtQuick
import Mingtu

// A capsule label: a glyph and a short text in small heavy type, as narrow as its content.
Rectangle {
    id: root

    property string label
    property color background: AppTheme.palette.softPeach
    property color foreground: AppTheme.palette.deepAccent
    // An MtGlyph name; empty for none.
    property string glyph: ""
    // The glyph's filled form, or its outline (a state that is only pointed at, not under way).
    property bool glyphFilled: true

    color: background
    radius: height / 2
    implicitHeight: 28
    implicitWidth: row.implicitWidth + 22
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5

        MtGlyph {
            visible: root.glyph !== ""
            objectName: "pill-glyph"
            name: root.glyph
            filled: root.glyphFilled
            color: root.foreground
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "pill-label"
            text: root.label
            color: root.foreground
            font.family: AppTheme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Black
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
