import QtQuick
import QtQuick.Templates as T
import Mingtu

// One activity of the home page: its glyph in a tinted tile, the label, a two-line description
// and "立即进入"; the whole card is the button.
T.Button {
    id: root

    // { label, description, route, glyph, accent }
    property var entry: ({})
    readonly property color accent: entry.accent || AppTheme.palette.primary

    objectName: "home-function-" + (entry.route || "").replace("/", "")
    focusPolicy: Qt.StrongFocus
    // Return, Enter and a screen reader press it as Space does.
    Keys.onReturnPressed: event => { clicked(); event.accepted = true }
    Keys.onEnterPressed: event => { clicked(); event.accepted = true }
    Accessible.onPressAction: clicked()
    Accessible.role: Accessible.Button
    Accessible.name: entry.label || ""
    Accessible.description: entry.description || ""

    background: Rectangle {
        radius: 20
        color: root.down ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.10) : AppTheme.palette.surface
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? root.accent : AppTheme.palette.outline
    }

    contentItem: Item {
        Column {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 8

            Rectangle {
                width: 44
                height: 44
                radius: 14
                color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.14)
                MtGlyph {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    name: root.entry.glyph || ""
                    filled: true
                    color: root.accent
                    Accessible.ignored: true
                }
            }
            Text {
                text: root.entry.label || ""
                color: AppTheme.palette.ink
                font.family: AppTheme.fontFamily
                font.pixelSize: 17
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                text: root.entry.description || ""
                color: AppTheme.palette.secondaryText
                font.family: AppTheme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Row {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 16
            spacing: 4
            Text {
                text: "立即进入"
                color: root.accent
                font.family: AppTheme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Bold
            }
            MtGlyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                name: "arrowRight"
                color: root.accent
                Accessible.ignored: true
            }
        }
    }
}
