import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Mingtu

// Whack-a-mole over the shared game frame: the start screen until the child starts, then the
// meadow with the score and the time left, the instruction with its two buttons, and the 3 × 3
// field of holes. When the 45 seconds are up the field makes way for an empty box and the end
// dialog comes up once for the finished game.
GameFrame {
    id: root
    objectName: "whack-a-mole-game"

    // What the hub hands over when it opens the game.
    property GameHubController hub

    gameTitle: "听音打地鼠"
    gameColour: "#E0701F"
    controller: game
    over: game.gameOver

    // Read once per change for all nine holes.
    readonly property var holes: game.holes

    WhackAMoleController {
        id: game
        scope: AppContext.scope
        hub: root.hub
        // After the frame that shows the empty box.
        onGameFinished: Qt.callLater(root.showEnd)
    }

    function showEnd() {
        if (game.gameOver && !endDialog.visible)
            endDialog.open()
    }

    // A pill in the chip's colour with a white glyph and bold white text.
    component HudChip: Rectangle {
        id: chip
        property string glyph
        property string text
        property color tone

        implicitWidth: chipRow.implicitWidth + 28
        implicitHeight: 44
        radius: height / 2
        color: tone
        border.width: 2
        border.color: Qt.rgba(1, 1, 1, 0.7)
        Accessible.role: Accessible.StaticText

        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 8
            MtGlyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                name: chip.glyph
                filled: true
                color: "white"
                Accessible.ignored: true
            }
            MtText {
                objectName: chip.objectName + "-text"
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                font.pixelSize: 19
                font.weight: Font.Bold
                color: "white"
                wrapMode: Text.NoWrap
                Accessible.ignored: true
            }
        }
    }

    // The start screen.
    Column {
        objectName: "whack-start-screen"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16
        visible: !game.playing

        MtGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 88
            height: 88
            name: "crosshair"
            color: root.gameColour
            Accessible.ignored: true
        }
        MtText {
            objectName: "whack-start-title"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "听音打地鼠"
            textStyle: AppTheme.text.displayMedium
            Accessible.role: Accessible.Heading
        }
        MtText {
            objectName: "whack-start-text"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "听声音，点击阵列中相同的字\n45秒内挑战你的反应力"
            textStyle: AppTheme.text.bodyLarge
            font.pixelSize: 17
            color: AppTheme.palette.secondaryText
            lineHeight: 1.3
        }
        Item { width: 1; height: 8 }
        MtPrimaryButton {
            objectName: "whack-start"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            label: "开始游戏"
            glyph: "play"
            onClicked: {
                // The keyboard's focus moves on to the field that takes the start screen's place.
                const keyboard = activeFocus
                game.startGame()
                if (keyboard)
                    holeRepeater.itemAt(0).forceActiveFocus(Qt.TabFocusReason)
            }
        }
    }

    // The game.
    Item {
        objectName: "whack-field-area"
        anchors.fill: parent
        visible: game.playing

        MeadowBackdrop {
            objectName: "whack-meadow"
            anchors.fill: parent
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Layout.maximumWidth: 720
                Layout.alignment: Qt.AlignHCenter

                HudChip {
                    objectName: "whack-score"
                    glyph: "star"
                    text: String(game.score)
                    tone: "#E39B00"
                    Accessible.name: "得分 " + game.score
                }
                Item { Layout.fillWidth: true }
                HudChip {
                    objectName: "whack-timer"
                    glyph: "timer"
                    text: game.secondsLeft + "秒"
                    tone: game.lowTime ? AppTheme.theme.colorScheme.error : AppTheme.palette.primary
                    Accessible.name: "剩余 " + game.secondsLeft + "秒"
                }
            }

            Rectangle {
                objectName: "whack-instruction-bar"
                Layout.fillWidth: true
                Layout.maximumWidth: 720
                Layout.alignment: Qt.AlignHCenter
                implicitHeight: Math.max(56, bar.implicitHeight + 12)
                radius: 18
                color: Qt.rgba(1, 1, 1, 0.88)

                RowLayout {
                    id: bar
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 8
                    spacing: 8

                    MtGlyph {
                        Layout.preferredWidth: 26
                        Layout.preferredHeight: 26
                        name: "speaker"
                        filled: true
                        color: game.audioFailed ? AppTheme.theme.colorScheme.error : root.gameColour
                        Accessible.ignored: true
                    }
                    MtText {
                        objectName: "whack-instruction"
                        Layout.fillWidth: true
                        text: game.instruction
                        textStyle: AppTheme.text.titleMedium
                        color: game.audioFailed ? AppTheme.theme.colorScheme.error : AppTheme.palette.ink
                        elide: Text.ElideRight
                        maximumLineCount: 2
                    }
                    MtTextButton {
                        objectName: "whack-replay"
                        text: "重新播放"
                        enabled: !game.resolvingHit
                        onClicked: game.replayTarget()
                    }
                    MtTextButton {
                        objectName: "whack-change"
                        text: "换一题"
                        enabled: !game.resolvingHit
                        onClicked: game.changeQuestion()
                    }
                }
            }

            // The field: three rows of three holes, as large as the space left allows.
            Item {
                id: fieldArea
                Layout.fillWidth: true
                Layout.fillHeight: true

                readonly property real gap: 14
                readonly property real cell: Math.max(0, Math.min((width - 2 * gap) / 3, (height - 2 * gap) / 3, 220))

                Grid {
                    objectName: "whack-field"
                    anchors.centerIn: parent
                    columns: 3
                    spacing: fieldArea.gap

                    Repeater {
                        id: holeRepeater
                        // Nine fixed holes (not the list itself): a new list on every change must
                        // not rebuild the holes, or their moles would jump instead of moving.
                        model: 9
                        WhackAMoleHole {
                            width: fieldArea.cell
                            height: fieldArea.cell
                            hole: root.holes[index] ?? ({})
                            onClicked: game.hitMole(index)
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: endDialog
        objectName: "whack-end-dialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 360, 360)
        modal: true
        closePolicy: Popup.NoAutoClose
        title: "时间到！"
        padding: 24
        topPadding: 8

        background: Rectangle {
            radius: 24
            color: AppTheme.palette.surface
            border.width: 1
            border.color: AppTheme.palette.outline
        }

        header: Column {
            topPadding: 24
            spacing: 8
            MtGlyph {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 52
                height: 52
                name: "hourglass"
                filled: true
                color: root.gameColour
                Accessible.ignored: true
            }
            MtText {
                objectName: "whack-end-title"
                anchors.horizontalCenter: parent.horizontalCenter
                text: endDialog.title
                textStyle: AppTheme.text.headlineLarge
                Accessible.role: Accessible.Heading
            }
        }

        MtText {
            objectName: "whack-end-text"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: game.endText
            font.pixelSize: 20
            font.weight: Font.Bold
            color: AppTheme.palette.ink
            lineHeight: 1.4
        }

        footer: Row {
            layoutDirection: Qt.RightToLeft
            rightPadding: 24
            bottomPadding: 20
            spacing: 12
            MtPrimaryButton {
                objectName: "whack-end-again"
                width: implicitWidth
                label: "再玩一次"
                glyph: "repeat"
                onClicked: { endDialog.close(); game.startGame() }
            }
            MtTextButton {
                objectName: "whack-end-back"
                // Level with the raised button's face, which sits above its lip.
                y: (56 - 4 - height) / 2
                text: "返回"
                onClicked: { endDialog.close(); root.backRequested() }
            }
        }
    }
}
