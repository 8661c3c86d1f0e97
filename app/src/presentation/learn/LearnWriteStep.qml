import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// Write: the stroke order first, then the trace over the faint character on the writing grid.
// With room for two columns (any desktop window) the header, the feedback and the stroke guide sit
// left of the grid and "清除重描" under it, sized to the height the step is given, so the whole grid
// and the page's primary action stay in view; a narrow window stacks everything and scrolls.
Flickable {
    id: root
    objectName: "learn-write-step"

    property LearnSessionController controller
    property real gutter: 16
    property bool wide: false
    readonly property var character: controller ? controller.currentCharacter : ({})
    readonly property TraceController tracing: controller ? controller.tracing : null
    readonly property bool traced: tracing ? tracing.traced : false

    readonly property real innerWidth: width - 2 * gutter
    readonly property bool sideBySide: innerWidth >= 560
    readonly property real topMargin: sideBySide ? 4 : 8
    readonly property real bottomMargin: sideBySide ? 4 : 24
    // What the guide adds around its box: its header and its replay row.
    readonly property real guideChrome: guide.chromeHeight
    readonly property real gridSide: sideBySide
        ? Math.max(200, Math.min(280, height - topMargin - bottomMargin - 8 - clear.height, innerWidth - 300))
        : Math.max(240, Math.min(280, innerWidth))
    readonly property real leftWidth: innerWidth - gridSide - 24
    readonly property real guideSize: sideBySide
        ? Math.max(110, Math.min(wide ? 200 : 180, height - topMargin - bottomMargin - header.height - feedback.height
                                                   - 20 - guideChrome))
        : (wide ? 200 : 180)

    contentWidth: width
    contentHeight: layout.height + topMargin + bottomMargin
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar { policy: root.contentHeight > root.height + 1 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

    Item {
        id: layout
        x: root.gutter
        y: root.topMargin
        width: root.innerWidth
        height: root.sideBySide
            ? Math.max(guide.y + guide.height, clear.y + clear.height)
            : clear.y + clear.height

        LearnStepHeader {
            id: header
            objectName: "learn-write-header"
            width: root.sideBySide ? root.leftWidth : parent.width
            character: root.character.char || ""
            title: "写一写"
            subtitle: (root.character.pinyin || "") + " · 先看笔顺，再沿田字格描一遍"
        }

        Row {
            id: feedback
            objectName: "learn-write-feedback"
            x: root.sideBySide ? 0 : (parent.width - width) / 2
            y: root.sideBySide ? header.height + 10 : grid.y + grid.height + 14
            width: Math.min(implicitWidth, root.sideBySide ? root.leftWidth : parent.width)
            spacing: 8
            Accessible.role: Accessible.StaticText
            Accessible.name: feedbackText.text

            MtGlyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                name: root.traced ? "checkCircle" : root.tracing && root.tracing.retryStroke > 0 ? "refresh" : "hand"
                filled: true
                color: root.traced ? "#ff3f956c" : root.tracing && root.tracing.retryStroke > 0
                    ? AppTheme.palette.deepAccent : AppTheme.palette.mutedText
            }
            MtText {
                id: feedbackText
                objectName: "learn-write-feedback-text"
                anchors.verticalCenter: parent.verticalCenter
                text: root.tracing ? root.tracing.feedback : ""
                textStyle: AppTheme.text.bodyLarge
                color: root.traced ? "#ff3f956c" : root.tracing && root.tracing.retryStroke > 0
                    ? AppTheme.palette.deepAccent : AppTheme.palette.secondaryText
                Accessible.ignored: true
            }
        }

        StrokeGuide {
            id: guide
            objectName: "learn-stroke-guide"
            x: ((root.sideBySide ? root.leftWidth : parent.width) - width) / 2
            y: root.sideBySide ? feedback.y + feedback.height + 10 : header.height + 14
            character: root.character.char || ""
            size: root.guideSize
        }

        Rectangle {
            id: grid
            objectName: "learn-write-canvas"
            x: root.sideBySide ? parent.width - width : (parent.width - width) / 2
            y: root.sideBySide ? 0 : guide.y + guide.height + 14
            width: root.gridSide
            height: width
            radius: 24
            color: "white"
            border.width: 2
            border.color: root.traced ? "#ff3f956c" : "#ffffc078"

            StrokeCanvas {
                // Inset so that the diagonals end inside the rounded corners; the stroke data's
                // unit square is this inner square.
                id: inner
                anchors.fill: parent
                anchors.margins: 10
                part: StrokeCanvas.Grid
            }
            // The faint model: the character's glyph laid over the box its strokes cover, or the
            // plain glyph for a character without stroke data.
            StrokeCanvas {
                id: model
                objectName: "learn-write-model"
                anchors.fill: inner
                part: StrokeCanvas.Model
                character: root.character.char || ""
                color: Qt.rgba(1, 0x7A / 255, 0x24 / 255, 0.18)
                font.family: AppTheme.fontFamily
                font.bold: true
            }
            Text {
                visible: !model.hasData
                anchors.centerIn: parent
                text: root.character.char || ""
                color: "#ffff7a24"
                opacity: 0.18
                font.family: AppTheme.fontFamily
                font.pixelSize: grid.width * 0.7
                font.weight: Font.Bold
            }
            // The next stroke of the guided trace: where it starts and which way it goes.
            StrokeCanvas {
                objectName: "learn-write-next-stroke"
                anchors.fill: inner
                visible: root.tracing !== null && root.tracing.nextStroke >= 0
                part: StrokeCanvas.NextStroke
                character: root.character.char || ""
                strokeIndex: root.tracing ? root.tracing.nextStroke : -1
                color: AppTheme.palette.primary
            }
            TraceInk {
                objectName: "learn-write-ink"
                anchors.fill: parent
                controller: root.tracing
                part: TraceInk.Kept
                color: AppTheme.palette.primary
                radius: grid.radius
                border: grid.border.width
            }
            // A stroke named for another try fades away.
            TraceInk {
                id: rejected
                objectName: "learn-write-rejected-ink"
                anchors.fill: parent
                controller: root.tracing
                part: TraceInk.Rejected
                color: AppTheme.palette.mutedText
                radius: grid.radius
                border: grid.border.width
                opacity: 0
                NumberAnimation on opacity {
                    id: fade
                    running: false
                    from: 0.9
                    to: 0
                    duration: 1200
                    easing.type: Easing.InQuad
                }
                Connections {
                    target: root.tracing
                    function onStrokeRejected() { fade.restart() }
                }
            }
            TracePad {
                id: pad
                objectName: "learn-write-pad"
                anchors.fill: parent
                controller: root.tracing
            }
            Item {
                objectName: "learn-write-canvas-semantics"
                anchors.fill: parent
                Accessible.role: Accessible.Graphic
                Accessible.name: root.tracing ? root.tracing.canvasLabel : ""
            }
        }

        T.Button {
            id: clear
            objectName: "learn-write-clear"
            x: root.sideBySide ? grid.x + (grid.width - width) / 2 : (parent.width - width) / 2
            y: root.sideBySide ? grid.y + grid.height + 8 : feedback.y + feedback.height + 14
            implicitWidth: clearRow.implicitWidth + 40
            implicitHeight: 48
            height: 48
            enabled: root.tracing ? root.tracing.canClear : false
            focusPolicy: Qt.StrongFocus
            // Return, Enter and a screen reader press it as Space does.
            Keys.onReturnPressed: event => { clicked(); event.accepted = true }
            Keys.onEnterPressed: event => { clicked(); event.accepted = true }
            Accessible.onPressAction: clicked()
            text: "清除重描"
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.description: root.tracing ? root.tracing.clearHint : ""
            onClicked: root.controller.clearTrace()
            background: Rectangle {
                radius: 24
                color: clear.down ? AppTheme.palette.softPeach : AppTheme.palette.surface
                border.width: clear.visualFocus ? 2 : 1
                border.color: clear.enabled ? AppTheme.palette.primary : AppTheme.palette.outline
            }
            contentItem: Item {
                Row {
                    id: clearRow
                    anchors.centerIn: parent
                    spacing: 6
                    MtGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        name: "refresh"
                        color: clear.enabled ? AppTheme.palette.deepAccent : AppTheme.palette.mutedText
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: clear.text
                        color: clear.enabled ? AppTheme.palette.deepAccent : AppTheme.palette.mutedText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}
