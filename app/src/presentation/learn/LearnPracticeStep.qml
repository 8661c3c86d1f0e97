import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// Practice: read the character aloud, pick the word Doudou read out, hear the example sentence.
// When the column does not fit the step's height, a wide step puts the read-aloud card beside the
// words and the sentence, so that the word cards stay in view.
Flickable {
    id: root
    objectName: "learn-practice-step"

    property LearnSessionController controller
    property real gutter: 16
    property bool wide: false
    readonly property var character: controller ? controller.currentCharacter : ({})
    readonly property var words: controller ? controller.wordOptions : []

    // The height the step may fill without scrolling, and what the parts take one below the other.
    readonly property real room: height - 8 - 16
    readonly property real stackedHeight: header.implicitHeight + reading.implicitHeight + useHeading.implicitHeight
                                          + cards.implicitHeight + sentenceHeading.implicitHeight
                                          + measure.implicitHeight + 28 + 5 * column.spacing
    readonly property bool side: column.width >= 520 && stackedHeight > room

    contentWidth: width
    contentHeight: column.height + 8 + 16
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar { policy: root.contentHeight > root.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

    Item {
        id: column
        x: root.gutter
        y: 8
        width: root.width - 2 * root.gutter
        height: root.side ? words.y + Math.max(reading.height, words.height)
                          : words.y + words.height
        readonly property real spacing: 14

        LearnStepHeader {
            id: header
            width: parent.width
            character: root.character.char || ""
            title: "练一练"
            subtitle: (root.character.pinyin || "") + " · 放进词语和句子里读一读"
        }

        ReadingPractice {
            id: reading
            objectName: "learn-reading-practice"
            x: root.side ? 0 : (parent.width - width) / 2
            y: header.height + column.spacing
            text: root.character.char || ""
            pinyin: root.character.pinyin || ""
            size: 148
        }

        // The sentence as high as it would be across the whole column, to choose the layout by.
        MtText {
            id: measure
            visible: false
            width: parent.width - 16 - 20 - 10 - 16
            text: root.character.sentence || ""
            textStyle: AppTheme.text.bodyLarge
        }

        Column {
            id: words
            x: root.side ? reading.width + 2 * column.spacing : 0
            y: root.side ? reading.y : reading.y + reading.height + column.spacing
            width: parent.width - x
            spacing: column.spacing

            MtText {
                id: useHeading
                objectName: "learn-use-section"
                text: "用一用 · 两个词语"
                textStyle: AppTheme.text.titleMedium
                Accessible.role: Accessible.Heading
            }

            Row {
                id: cards
                objectName: "learn-practice-words"
                width: parent.width
                spacing: 10

                Repeater {
                    model: root.words
                    delegate: T.Button {
                        id: card
                        required property var modelData
                        objectName: "learn-practice-word-" + modelData.index
                        width: (cards.width - cards.spacing * (root.words.length - 1)) / Math.max(1, root.words.length)
                        implicitHeight: 64
                        focusPolicy: Qt.StrongFocus
                        // Return, Enter and a screen reader press it as Space does.
                        Keys.onReturnPressed: event => { clicked(); event.accepted = true }
                        Keys.onEnterPressed: event => { clicked(); event.accepted = true }
                        Accessible.onPressAction: clicked()
                        text: modelData.word
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.word
                        onClicked: root.controller.tapWord(modelData.index)
                        background: Rectangle {
                            radius: 18
                            color: card.down ? AppTheme.palette.softPeach : AppTheme.palette.surface
                            border.width: card.visualFocus ? 2 : 1
                            border.color: card.visualFocus ? AppTheme.palette.primary : AppTheme.palette.outline
                        }
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 8
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: card.text
                                    color: AppTheme.palette.ink
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 22
                                    font.weight: Font.Bold
                                }
                                MtGlyph {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 20
                                    height: 20
                                    name: "speaker"
                                    filled: true
                                    color: AppTheme.palette.primary
                                }
                            }
                        }
                    }
                }
            }

            MtText {
                id: sentenceHeading
                objectName: "learn-sentence-section"
                text: "一句话"
                textStyle: AppTheme.text.titleMedium
                Accessible.role: Accessible.Heading
            }

            T.Button {
                id: sentence
                objectName: "learn-practice-sentence"
                width: parent.width
                implicitHeight: sentenceText.implicitHeight + 28
                focusPolicy: Qt.StrongFocus
                // Return, Enter and a screen reader press it as Space does.
                Keys.onReturnPressed: event => { clicked(); event.accepted = true }
                Keys.onEnterPressed: event => { clicked(); event.accepted = true }
                Accessible.onPressAction: clicked()
                text: root.character.sentence || ""
                Accessible.role: Accessible.Button
                Accessible.name: text
                onClicked: root.controller.playSentence()
                background: Rectangle {
                    radius: 18
                    color: sentence.down ? AppTheme.palette.softPeach : AppTheme.palette.surface
                    border.width: sentence.visualFocus ? 2 : 1
                    border.color: sentence.visualFocus ? AppTheme.palette.primary : AppTheme.palette.outline
                }
                contentItem: Item {
                    MtGlyph {
                        id: sentenceIcon
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        name: "speaker"
                        filled: true
                        color: AppTheme.palette.primary
                    }
                    MtText {
                        id: sentenceText
                        anchors.left: sentenceIcon.right
                        anchors.leftMargin: 10
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: sentence.text
                        textStyle: AppTheme.text.bodyLarge
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
