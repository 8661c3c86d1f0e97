import QtQuick
import QtQuick.Templates as T
import Mingtu

// The shown unit: its title, how much of it is learned and due, and a tile per lesson (state
// badge, characters, state pill and a chip per character). Tapping a tile asks for its sheet.
MtPanel {
    id: root

    // { title, progress, lessonCount, lessons: [{ unit, lesson, title, characters, locked,
    //   stateLabel, stateColor, stateGlyph, stateGlyphFilled, chips }] }
    property var card: ({})
    signal lessonTapped(int unit, int lesson)

    objectName: "growth-map-unit-card"
    padding: 16

    Column {
        width: parent.width
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(titleColumn.implicitHeight, countPill.implicitHeight)
            Column {
                id: titleColumn
                anchors.left: parent.left
                anchors.right: countPill.left
                spacing: 4
                MtText {
                    objectName: "growth-map-unit-title"
                    text: root.card.title || ""
                    textStyle: AppTheme.text.headlineMedium
                    Accessible.role: Accessible.Heading
                }
                MtText {
                    objectName: "growth-map-unit-progress"
                    width: parent.width
                    text: root.card.progress || ""
                    textStyle: AppTheme.text.bodyMedium
                }
            }
            MtPill {
                id: countPill
                anchors.right: parent.right
                anchors.top: parent.top
                label: root.card.lessonCount || ""
                glyph: "book"
            }
        }

        Repeater {
            model: root.card.lessons || []

            T.Button {
                id: tile
                required property var modelData
                objectName: "growth-map-lesson-" + modelData.unit + "-" + modelData.lesson
                width: parent.width
                implicitHeight: tileColumn.implicitHeight + 24
                focusPolicy: Qt.StrongFocus
                // Return, Enter and a screen reader press it as Space does.
                Keys.onReturnPressed: event => { clicked(); event.accepted = true }
                Keys.onEnterPressed: event => { clicked(); event.accepted = true }
                Accessible.onPressAction: clicked()
                Accessible.role: Accessible.Button
                Accessible.name: modelData.title + " " + modelData.characters + " " + modelData.stateLabel
                onClicked: root.lessonTapped(modelData.unit, modelData.lesson)

                background: Rectangle {
                    radius: 18
                    color: tile.down ? AppTheme.palette.softPeach : AppTheme.palette.surface
                    border.width: tile.visualFocus ? 2 : 1
                    border.color: tile.visualFocus ? AppTheme.palette.primary
                                                   : Qt.rgba(tile.modelData.stateColor.r, tile.modelData.stateColor.g,
                                                             tile.modelData.stateColor.b, 0.35)
                }
                contentItem: Item {
                    Column {
                        id: tileColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 10

                        Row {
                            width: parent.width
                            spacing: 12
                            Rectangle {
                                width: 40
                                height: 40
                                radius: 20
                                color: tile.modelData.stateColor
                                anchors.verticalCenter: parent.verticalCenter
                                MtGlyph {
                                    visible: tile.modelData.locked
                                    anchors.centerIn: parent
                                    width: 20
                                    height: 20
                                    name: "lock"
                                    filled: true
                                    color: "white"
                                }
                                Text {
                                    visible: !tile.modelData.locked
                                    anchors.centerIn: parent
                                    text: tile.modelData.lesson
                                    color: "white"
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 17
                                    font.weight: Font.Bold
                                }
                            }
                            Column {
                                width: parent.width - 52 - statePill.width - 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Text {
                                    text: tile.modelData.title
                                    color: AppTheme.palette.ink
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 16
                                    font.weight: Font.Bold
                                }
                                Text {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    text: tile.modelData.characters
                                    color: AppTheme.palette.secondaryText
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 14
                                }
                            }
                            MtPill {
                                id: statePill
                                anchors.verticalCenter: parent.verticalCenter
                                label: tile.modelData.stateLabel
                                glyph: tile.modelData.stateGlyph
                                glyphFilled: tile.modelData.stateGlyphFilled === true
                                background: Qt.rgba(tile.modelData.stateColor.r, tile.modelData.stateColor.g,
                                                    tile.modelData.stateColor.b, 0.14)
                                foreground: tile.modelData.stateColor
                            }
                        }
                        Flow {
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: tile.modelData.chips
                                Rectangle {
                                    required property var modelData
                                    implicitWidth: chipRow.implicitWidth + 20
                                    implicitHeight: 32
                                    radius: 16
                                    color: Qt.rgba(modelData.color.r, modelData.color.g, modelData.color.b, 0.10)
                                    Row {
                                        id: chipRow
                                        anchors.centerIn: parent
                                        spacing: 6
                                        Text {
                                            text: modelData.char
                                            color: AppTheme.palette.ink
                                            font.family: AppTheme.fontFamily
                                            font.pixelSize: 16
                                            font.weight: Font.Bold
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: modelData.pinyin
                                            color: AppTheme.palette.secondaryText
                                            font.family: AppTheme.fontFamily
                                            font.pixelSize: 12
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: modelData.label
                                            color: modelData.color
                                            font.family: AppTheme.fontFamily
                                            font.pixelSize: 12
                                            font.weight: Font.Bold
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
