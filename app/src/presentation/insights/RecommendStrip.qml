import QtQuick
import QtQuick.Layouts
import Mingtu

// One strip of the recommendation: a short bar in the accent, the title and the count, then a
// row of tiles that scrolls sideways. Character tiles show the character large; book and game
// tiles a glyph over their title or name.
Column {
    id: root

    // { key, title, countText, accent, kind, tiles: [{ text, glyph }] }
    property var section: ({})
    readonly property color accent: section.accent || AppTheme.palette.primary
    readonly property bool characters: section.kind === "char"

    signal tileClicked(int index)

    objectName: "ai-recommend-section-" + (section.key || "")
    spacing: 10

    RowLayout {
        width: parent.width
        spacing: 8
        Rectangle {
            implicitWidth: 5
            implicitHeight: 20
            radius: 3
            color: root.accent
        }
        MtText {
            objectName: root.objectName + "-title"
            Layout.fillWidth: true
            text: root.section.title || ""
            textStyle: AppTheme.text.titleMedium
            Accessible.role: Accessible.Heading
        }
        MtText {
            objectName: root.objectName + "-count"
            text: root.section.countText || ""
            color: root.accent
            font.pixelSize: 14
            font.weight: Font.Bold
        }
    }

    ListView {
        id: strip
        objectName: root.objectName + "-strip"
        width: parent.width
        height: root.characters ? 84 : 120
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.section.tiles || []

        delegate: MtDrawnButton {
            id: tile
            required property var modelData
            required property int index

            objectName: "ai-recommend-tile-" + root.section.key + "-" + index
            width: root.characters ? 76 : 112
            height: root.characters ? 76 : 112
            y: 2
            Accessible.name: modelData.text
            onClicked: root.tileClicked(index)

            background: Rectangle {
                radius: 22
                // Opaque, so that the page's glow bubbles do not show through.
                color: Qt.tint(AppTheme.palette.surface, Qt.rgba(root.accent.r, root.accent.g, root.accent.b, tile.down ? 0.24 : 0.11))
                border.width: tile.visualFocus ? 2 : 1
                border.color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, tile.visualFocus ? 1 : 0.35)
            }

            contentItem: Item {
                Text {
                    visible: root.characters
                    anchors.centerIn: parent
                    text: tile.modelData.text
                    color: AppTheme.palette.ink
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 38
                    font.weight: Font.Bold
                    Accessible.ignored: true
                }
                Column {
                    visible: !root.characters
                    anchors.centerIn: parent
                    width: parent.width - 16
                    spacing: 6
                    MtGlyph {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 36
                        height: 36
                        name: tile.modelData.glyph || ""
                        filled: true
                        color: root.accent
                        Accessible.ignored: true
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: tile.modelData.text
                        color: AppTheme.palette.ink
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
