import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// Test: hear the pronunciation, pick the character among the tiles; the band says how it went.
// On a wide step the title sits beside the pill, the tiles stand in one row and the band takes
// the place of the hint, so that tiles and band stay above the primary action.
Flickable {
    id: root
    objectName: "learn-test-step"

    property LearnSessionController controller
    property real gutter: 16
    property bool wide: false
    readonly property string result: controller ? controller.testResult : ""
    readonly property int optionCount: controller ? controller.testOptions.length : 0
    readonly property bool wideLayout: panel.width >= 520

    contentWidth: width
    contentHeight: panel.implicitHeight + 8 + 16
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar { policy: root.contentHeight > root.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

    MtPanel {
        id: panel
        x: root.gutter
        y: 8
        width: root.width - 2 * root.gutter

        Column {
            id: column
            width: panel.width - panel.leftPadding - panel.rightPadding
            spacing: 14

            // The pill and the speaker, with the title beside the pill on a wide step and below
            // them on a narrow one.
            Item {
                width: parent.width
                height: root.wideLayout ? 48 : 48 + column.spacing + title.height

                MtPill {
                    id: pill
                    y: (48 - height) / 2
                    label: "小测验"
                    glyph: "trophy"
                }
                MtText {
                    id: title
                    objectName: "learn-test-title"
                    x: root.wideLayout ? pill.width + 12 : 0
                    y: root.wideLayout ? (48 - height) / 2 : 48 + column.spacing
                    width: root.wideLayout ? audio.x - 8 - x : parent.width
                    text: "听读音，选出正确的字"
                    textStyle: AppTheme.text.titleLarge
                    Accessible.role: Accessible.Heading
                }
                T.Button {
                    id: audio
                    objectName: "learn-test-audio"
                    anchors.right: parent.right
                    y: 0
                    width: 48
                    height: 48
                    focusPolicy: Qt.StrongFocus
                    // Return, Enter and a screen reader press it as Space does.
                    Keys.onReturnPressed: event => { clicked(); event.accepted = true }
                    Keys.onEnterPressed: event => { clicked(); event.accepted = true }
                    Accessible.onPressAction: clicked()
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: "重播题音"
                    ToolTip.visible: hovered
                    ToolTip.text: "重播题音"
                    onClicked: root.controller.playTestPrompt()
                    background: Rectangle {
                        radius: 24
                        color: audio.down ? AppTheme.palette.softPeach : AppTheme.palette.surface
                        border.width: audio.visualFocus ? 2 : 1
                        border.color: audio.visualFocus ? AppTheme.palette.primary : AppTheme.palette.outline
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
            }

            Flow {
                id: tiles
                objectName: "learn-test-options"
                width: parent.width
                spacing: 12
                // Two to a row on a narrow step, all in one row on a wide one.
                readonly property int columns: root.wideLayout ? Math.max(2, root.optionCount) : 2
                readonly property real tileWidth: (width - 12 * (columns - 1)) / columns
                // As high as the width, within 96 to 128, and on a wide step no higher than
                // leaves the band in view.
                readonly property real tileHeight: Math.max(96, Math.min(128, tileWidth, root.wideLayout
                    ? root.height - 8 - 16 - panel.topPadding - panel.bottomPadding - 48 - status.height - 2 * column.spacing
                    : 128))

                Repeater {
                    model: root.controller ? root.controller.testOptions : []
                    delegate: T.Button {
                        id: tile
                        required property var modelData
                        objectName: modelData.objectName
                        width: tiles.tileWidth
                        height: tiles.tileHeight
                        // Taps before the prompt played are answered with a hint by the controller.
                        enabled: root.result === ""
                        focusPolicy: Qt.StrongFocus
                        // Return, Enter and a screen reader press it as Space does.
                        Keys.onReturnPressed: event => { clicked(); event.accepted = true }
                        Keys.onEnterPressed: event => { clicked(); event.accepted = true }
                        Accessible.onPressAction: clicked()
                        text: modelData.char
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.accessibleName
                        Accessible.selectable: true
                        Accessible.selected: modelData.selected
                        onClicked: root.controller.selectOption(modelData.id)
                        background: Rectangle {
                            radius: 20
                            color: modelData.fillColor
                            border.width: tile.modelData.borderWidth
                            border.color: tile.visualFocus ? AppTheme.palette.primary : tile.modelData.borderColor
                        }
                        contentItem: Text {
                            text: tile.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: AppTheme.palette.ink
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 52
                            font.weight: Font.Black
                        }
                    }
                }
            }

            // The hint until the prompt has played, then the band of the answer, in one place.
            Item {
                id: status
                objectName: "learn-test-status"
                width: parent.width
                height: Math.max(hint.implicitHeight, feedback.height)

                MtText {
                    id: hint
                    objectName: "learn-test-hint"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.controller ? !root.controller.testPromptPlayed : false
                    width: parent.width
                    text: "题目读音未播放，点击扬声器后才能选择"
                    textStyle: AppTheme.text.bodyMedium
                    color: AppTheme.palette.secondaryText
                }

                Rectangle {
                    id: feedback
                    objectName: "learn-test-feedback"
                    visible: root.result !== ""
                    readonly property bool correct: root.result === "correct"
                    readonly property color tone: correct ? "#ff3f956c" : "#ffef5350"
                    width: parent.width
                    height: feedbackRow.implicitHeight + 20
                    radius: 14
                    color: correct ? "#ffe6f4ec" : "#ffffe9e4"
                    border.width: 1
                    border.color: tone
                    Accessible.role: Accessible.StaticText
                    Accessible.name: feedbackText.text

                    Row {
                        id: feedbackRow
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 24
                        spacing: 8
                        MtGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 22
                            name: parent.parent.correct ? "checkCircle" : "refresh"
                            filled: true
                            color: parent.parent.tone
                        }
                        MtText {
                            id: feedbackText
                            objectName: "learn-test-feedback-text"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 30
                            text: root.controller ? root.controller.testFeedback : ""
                            textStyle: AppTheme.text.bodyLarge
                            color: parent.parent.tone
                            font.weight: Font.Bold
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
