import QtQuick
import QtQuick.Layouts
import Mingtu

// A card of the learning analysis: a header row with a glyph in its colour and a bold title, an
// optional item at the far right, then the card's content below.
MtPanel {
    id: root

    property string title
    property string glyph
    property color accent: AppTheme.palette.primary
    // Placed at the right end of the header row (a text button, say).
    property alias headerAction: actionHolder.data
    default property alias body: bodyHolder.data

    padding: 18

    Column {
        width: parent.width
        spacing: 14

        RowLayout {
            width: parent.width
            spacing: 10
            Rectangle {
                implicitWidth: 36
                implicitHeight: 36
                radius: 12
                color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.13)
                MtGlyph {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    name: root.glyph
                    filled: true
                    color: root.accent
                    Accessible.ignored: true
                }
            }
            MtText {
                Layout.fillWidth: true
                text: root.title
                textStyle: AppTheme.text.titleLarge
                Accessible.role: Accessible.Heading
            }
            Item {
                id: actionHolder
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }

        Column {
            id: bodyHolder
            width: parent.width
            spacing: 12
        }
    }
}
