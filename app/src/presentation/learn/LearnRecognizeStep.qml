import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// Recognize: the scene with the speaker and the character card, the meaning button, the memory
// hint and the character's radical, stroke count and theme. The scene and the meaning button
// always fit the step's height: when the whole column does not, a wide step puts the hint and the
// chips beside a smaller scene, a narrow one makes the scene smaller and lets the rest scroll.
Flickable {
    id: root
    objectName: "learn-recognize-step"

    property LearnSessionController controller
    property real gutter: 16
    property bool wide: false
    readonly property var character: controller ? controller.currentCharacter : ({})

    // The height the step may fill without scrolling.
    readonly property real room: height - 8 - 16
    readonly property real fullScene: column.width * 2 / 3
    // Stacked: the scene as large as leaves room for the button, the hint and the chips below it.
    readonly property real stackedScene: Math.min(fullScene, room - 2 * column.spacing - meaning.implicitHeight
                                                  - measure.implicitHeight - column.spacing - chips.implicitHeight)
    // Beside the details (the chips need 232 in their narrow form): as high as leaves room for the button.
    readonly property real sideSceneWidth: Math.min(column.width - column.spacing - 232,
                                                    (room - column.spacing - meaning.implicitHeight) * 3 / 2)
    readonly property bool side: sideSceneWidth >= 300 && stackedScene < sideSceneWidth * 2 / 3
    readonly property real sceneHeight: side ? sideSceneWidth * 2 / 3
        : stackedScene >= Math.min(fullScene, 160) ? stackedScene
        : Math.max(Math.min(fullScene, 160), Math.min(fullScene, room - column.spacing - meaning.implicitHeight))

    contentWidth: width
    contentHeight: column.height + 8 + 16
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar { policy: root.contentHeight > root.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

    // A small caption over a bold value.
    component InfoChip: Rectangle {
        id: chip
        property string caption
        property string value
        property bool narrow: false
        implicitWidth: Math.max(narrow ? 72 : 84, chipColumn.implicitWidth + (narrow ? 20 : 28))
        implicitHeight: chipColumn.implicitHeight + 16
        radius: 16
        color: AppTheme.palette.surface
        border.width: 1
        border.color: AppTheme.palette.outline
        Accessible.role: Accessible.StaticText
        Accessible.name: caption + " " + value

        Column {
            id: chipColumn
            anchors.centerIn: parent
            spacing: 2
            MtText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: chip.caption
                textStyle: AppTheme.text.bodyMedium
                color: AppTheme.palette.mutedText
                font.pixelSize: 12
            }
            MtText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: chip.value
                textStyle: AppTheme.text.titleMedium
                font.weight: Font.Bold
            }
        }
    }

    Item {
        id: column
        x: root.gutter
        y: 8
        width: root.width - 2 * root.gutter
        height: root.side ? Math.max(scene.height, details.height) + spacing + meaning.height
                          : scene.height + spacing + meaning.height + spacing + details.height
        readonly property real spacing: 14

        MtSceneFrame {
            id: scene
            objectName: "learn-scene-frame"
            x: root.side ? 0 : (parent.width - width) / 2
            width: root.sceneHeight * 3 / 2
            asset: root.character.sceneAsset || ""
            picture: root.character.scene || ""
            Accessible.role: Accessible.Graphic
            Accessible.name: (root.character.char || "") + "的场景图"

            MtPill {
                x: 14
                y: 14
                label: "认一认"
                glyph: "book"
            }

            T.Button {
                id: speaker
                objectName: "learn-character-audio"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                width: 48
                height: 48
                focusPolicy: Qt.StrongFocus
                // Return, Enter and a screen reader press it as Space does.
                Keys.onReturnPressed: event => { clicked(); event.accepted = true }
                Keys.onEnterPressed: event => { clicked(); event.accepted = true }
                Accessible.onPressAction: clicked()
                Accessible.role: Accessible.Button
                Accessible.name: root.character.audioLabel || "播放读音"
                onClicked: root.controller.playChar()
                background: Rectangle {
                    radius: 24
                    color: speaker.down ? AppTheme.palette.softPeach : AppTheme.palette.surface
                    border.width: speaker.visualFocus ? 2 : 1
                    border.color: speaker.visualFocus ? AppTheme.palette.primary : AppTheme.palette.outline
                }
                contentItem: Item {
                    MtGlyph {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        name: "speaker"
                        filled: true
                        color: AppTheme.palette.primary
                    }
                }
            }

            Rectangle {
                objectName: "learn-character-hero"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                width: Math.max(110, heroColumn.implicitWidth + 40)
                height: heroColumn.implicitHeight + 16
                radius: 24
                color: Qt.rgba(1, 1, 1, 0.92)
                border.width: 1
                border.color: AppTheme.palette.outline
                Accessible.role: Accessible.StaticText
                Accessible.name: (root.character.char || "") + " " + (root.character.pinyin || "")

                Column {
                    id: heroColumn
                    anchors.centerIn: parent
                    MtText {
                        objectName: "learn-character-pinyin"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.character.pinyin || ""
                        textStyle: AppTheme.text.titleMedium
                        color: AppTheme.palette.deepAccent
                    }
                    MtText {
                        objectName: "learn-character-glyph"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.character.char || ""
                        font.pixelSize: Math.min(84, scene.height * 0.24)
                        font.weight: Font.Black
                        color: AppTheme.palette.ink
                    }
                }
            }
        }

        T.Button {
            id: meaning
            objectName: "learn-meaning"
            y: (root.side ? Math.max(scene.height, details.height) : scene.height) + column.spacing
            width: parent.width
            implicitHeight: 52
            focusPolicy: Qt.StrongFocus
            // Return, Enter and a screen reader press it as Space does.
            Keys.onReturnPressed: event => { clicked(); event.accepted = true }
            Keys.onEnterPressed: event => { clicked(); event.accepted = true }
            Accessible.onPressAction: clicked()
            text: root.controller ? root.controller.meaningButtonLabel : ""
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: root.controller.understandMeaning()
            background: Rectangle {
                radius: 26
                color: meaning.down ? Qt.darker(AppTheme.palette.softPeach, 1.06) : AppTheme.palette.softPeach
                border.width: meaning.visualFocus ? 2 : 0
                border.color: AppTheme.palette.primary
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    MtGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        name: root.controller && root.controller.meaningUnderstood ? "check" : "hand"
                        filled: true
                        color: AppTheme.palette.deepAccent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: meaning.text
                        color: AppTheme.palette.deepAccent
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.Bold
                    }
                }
            }
        }

        // The hint as high as it would be below the scene, to choose the layout by.
        ZiLiMemoryHint {
            id: measure
            visible: false
            width: parent.width
            character: root.character.char || ""
            ziLi: root.character.ziLi || ""
        }

        Column {
            id: details
            x: root.side ? scene.width + column.spacing : 0
            y: root.side ? 0 : meaning.y + meaning.height + column.spacing
            width: root.side ? parent.width - x : parent.width
            spacing: column.spacing

            ZiLiMemoryHint {
                objectName: "learn-zili-hint"
                width: parent.width
                character: root.character.char || ""
                ziLi: root.character.ziLi || ""
            }

            Row {
                id: chips
                objectName: "learn-info-chips"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: root.side ? 6 : 10
                InfoChip { objectName: "learn-info-radical"; caption: "部首"; value: root.character.radical || ""; narrow: root.side }
                InfoChip { objectName: "learn-info-strokes"; caption: "笔画"; value: (root.character.strokes || 0) + "画"; narrow: root.side }
                InfoChip { objectName: "learn-info-theme"; caption: "主题"; value: root.character.theme || ""; narrow: root.side }
            }
        }
    }
}
